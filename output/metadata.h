// Text for the metadata of vector pages (program, recipe): command-line
// words can hold any bytes, and each format takes only text of its own kind.
#pragma once

#include <string>

// Appends text as XML character data: markup characters escaped, UTF-8
// kept, every byte that is not valid UTF-8 and every control character
// other than tab and newline replaced by U+FFFD.
void AppendXmlText(std::string* out, const std::string& text);

// Appends text as a PDF text string: a literal string, its parentheses and
// backslashes escaped, when it is printable ASCII, else UTF-16BE in hexadecimal with a
// byte-order mark (invalid UTF-8 becoming U+FFFD).
void AppendPdfText(std::string* out, const std::string& text);
