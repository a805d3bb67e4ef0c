/* A DLL that the importing stand-in imports, built twice with different
 * STANDIN_MARKER values: the copy beside the library and a decoy elsewhere.
 * Which value the stand-in's InitializePC returns tells which copy the
 * Windows loader took. */
#include <stdint.h>

__declspec(dllexport) int32_t __stdcall standin_marker(void)
{
    return STANDIN_MARKER;
}
