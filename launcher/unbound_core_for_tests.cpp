// A core whose entry calls a function no library defines: it must not load,
// even though the libraries it needs were opened lazily before it.
#include <SDL.h>

extern "C" int reef_function_no_library_defines();

extern "C" __attribute__((visibility("default"))) int nucore_main(int, char**)
{
    return SDL_GetTicks() > 0 ? reef_function_no_library_defines() : 0;
}
