#include "app/run.h"

int main(int argc, char** argv) { return RunTrimaze(argc, argv); }
