// Fuzz target: preference files and the JSON reader under them never crash on damaged input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/assets/PreferenceStore.h"
#include "engine/core/Log.h"

// The log would print one line per rejected input, millions in a run: nothing is logged here.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orva::engine::Logger::Process().ClearSinks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orva::engine::PreferenceStore store;
    std::string error;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (store.LoadText(text, error)) {
        (void)store.GetInt("a");
        (void)store.GetString("a");
    }
    return 0;
}
