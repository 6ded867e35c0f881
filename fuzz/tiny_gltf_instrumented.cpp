// tinygltf comes as Debian's prebuilt library, which the fuzzer cannot see into. Compiled here
// with the target's instrumentation, its functions take the place of the library's.
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
