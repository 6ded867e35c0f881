// stb_image comes as Debian's prebuilt library, which the fuzzer cannot see into. Compiled here
// with the target's instrumentation, its functions take the place of the library's.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
