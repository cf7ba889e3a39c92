// stb_image's decoders, compiled once, for PNG and JPEG only and from memory
// only: a shape file is read whole before it is decoded. Shape files are
// read once, while the options are read, so the decoder's failure reason
// needs no copy per thread (which the WebAssembly build does not have).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_THREAD_LOCALS
#include <stb_image.h>
