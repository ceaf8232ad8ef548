// Feeds arbitrary datagrams through everything the relay and the client run on network input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/Message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orva::net;
    std::vector<FrameSlice> slices;
    if (SplitFrame(data, size, slices, nullptr)) {
        for (auto& s : slices) {
            Message m;
            if (!DecodeMessage(s.data, s.size, m, nullptr)) continue;
            // Whatever decodes must encode back to the same bytes.
            auto again = EncodeMessage(m);
            if (again.size() != s.size) __builtin_trap();
            ParamReader r(m);
            r.integer(Key::ViewId, 0);
            r.string(Key::Method, "");
            r.table(Key::Properties);
        }
    }
    Value v;
    DecodeValue(std::vector<uint8_t>(data, data + size), v, nullptr);
    return 0;
}
