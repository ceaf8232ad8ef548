// libFuzzer target: rich-text parsing of display strings (nick names and chat lines come from peers).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/ui/RichText.h"

// The log would print one line per rejected input, millions in a run: nothing is logged here.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orva::engine::Logger::Process().ClearSinks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto r = orva::engine::ui::ParseRichText(text);
    // Runs tile the plain text, which is never longer than the input.
    size_t covered = 0;
    for (auto& run : r.runs) {
        if (run.start != covered || run.length == 0) std::abort();
        covered += run.length;
    }
    if (covered != r.plain.size() || r.plain.size() > size) std::abort();
    return 0;
}
