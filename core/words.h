// The words users type for a setting (a carve style, a place, an ends
// style, an answers' place), as rows of a table that the module meaning
// them owns: the option parser reads them, and --help's lists, the option
// errors, the viewer's menu and the web page's choices are made from the
// same rows, so a new setting is one row.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

template <typename T>
struct WordRow {
  const char* word;  // as the command line takes it
  T value;
  const char* note;   // for --help, in brackets after the word; none for none
  const char* label;  // the web page's name of the choice
  bool usual;         // the default setting (said "(default)" where it has no note)
};

// The row of the setting text names (exactly), or none.
template <typename T, size_t N>
const WordRow<T>* FindWord(const WordRow<T> (&rows)[N], const char* text) {
  for (const WordRow<T>& row : rows)
    if (std::strcmp(text, row.word) == 0) return &row;
  return nullptr;
}

// The row of value, or none.
template <typename T, size_t N>
const WordRow<T>* RowOf(const WordRow<T> (&rows)[N], T value) {
  for (const WordRow<T>& row : rows)
    if (row.value == value) return &row;
  return nullptr;
}

// Words as a list in a sentence: "a", "a or b", "a, b or c".
inline std::string JoinWords(const std::string* words, size_t n) {
  std::string list;
  for (size_t k = 0; k < n; ++k) {
    if (k > 0) list += k + 1 == n ? " or " : ", ";
    list += words[k];
  }
  return list;
}

// The words of rows, as an option's error lists them: "sweep, backtrack,
// prim or wilson".
template <typename T, size_t N>
std::string WordList(const WordRow<T> (&rows)[N]) {
  std::string words[N];
  for (size_t k = 0; k < N; ++k) words[k] = rows[k].word;
  return JoinWords(words, N);
}

// A word with its note as --help gives it: "backtrack (hard)", "sweep
// (default)"; with_usual false leaves "(default)" out, as the viewer's menu
// does.
template <typename T>
std::string NotedWord(const WordRow<T>& row, bool with_usual = true) {
  const char* note = row.note != nullptr ? row.note : row.usual && with_usual ? "default" : nullptr;
  return note != nullptr ? std::string(row.word) + " (" + note + ")" : std::string(row.word);
}

// The words of rows with their notes, as --help lists them: "sweep
// (default), backtrack (hard), prim (easy) or wilson".
template <typename T, size_t N>
std::string NotedList(const WordRow<T> (&rows)[N]) {
  std::string words[N];
  for (size_t k = 0; k < N; ++k) words[k] = NotedWord(rows[k]);
  return JoinWords(words, N);
}
