// Fuzzes the chat frame decoder and, behind it, the service's handling of whatever decodes.
#include <cstddef>
#include <cstdint>

#include "net/ByteStream.h"
#include "net/ChatProtocol.h"
#include "net/ValueCodec.h"
#include "services/chat/ChatService.h"
#include "services/chat/MemoryChatHistoryStore.h"

using namespace orva::net;
using namespace orva::net::chat;
using namespace orva::services::chat;

namespace {

struct NullOutput : ChatOutput {
    void Send(ConnectionId, const SharedBytes&) override {}
    void Close(ConnectionId id) override { closed = id; }
    ConnectionId closed = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // First byte: chunk size for splitting the stream, whether to log in first, and the mode.
    size_t chunk = (data[0] & 0x3f) + 1;
    bool login = data[0] & 0x40;
    bool structured = data[0] & 0x80;
    ++data, --size;

    MemoryChatHistoryStore store;
    NullOutput out;
    ChatServiceConfig config;
    config.log = [](ChatLogLevel, const std::string&) {};
    config.limits.maxFrameBytes = 4096;
    ChatService service(config, store, out);
    service.OnOpen(1);
    service.OnOpen(2);  // a bystander in the same channel
    auto feed = [&](ConnectionId id, const std::vector<uint8_t>& frame) {
        ChatFrame f;
        std::string error;
        if (DecodeChatFrame(frame.data() + 4, frame.size() - 4, f, &error)) service.OnFrame(id, f);
    };
    auto connect = [&](ConnectionId id, const char* user) {
        feed(id, EncodeChatFrame(ChatOp::Connect, {{"app", Value("a")},
                                                   {"version", Value("1")},
                                                   {"user", Value(user)},
                                                   {"protocol", Value(kChatProtocolVersion)}}));
        feed(id, EncodeChatFrame(ChatOp::Subscribe, {{"channels", Value(ValueArray{Value("Lobby")})}}));
    };
    connect(2, "bystander");
    if (login) connect(1, "fuzzer");

    if (structured) {
        // Structured mode: (op byte, value) pairs go straight to the service, so its handlers see
        // well-formed frames with arbitrary bodies far more often than random bytes would give.
        ByteReader r(data, size);
        while (r.ok() && !r.atEnd() && out.closed != 1) {
            ChatFrame f;
            f.op = static_cast<ChatOp>(r.u8() % kChatOpLast + 1);
            Value v;
            if (!DecodeValue(r, v)) break;
            if (auto* t = v.tryGet<ValueTable>()) f.body = *t;
            service.OnFrame(1, f);
        }
        service.OnClosed(1);
        service.OnClosed(2);
        return 0;
    }

    ChatFrameDecoder decoder(config.limits.maxFrameBytes);
    std::vector<uint8_t> body;
    std::string error;
    for (size_t at = 0; at < size && out.closed != 1; at += chunk) {
        decoder.Append(data + at, std::min(chunk, size - at));
        for (;;) {
            auto r = decoder.Next(body, &error);
            if (r == ChatFrameDecoder::Result::NeedMore) break;
            ChatFrame f;
            if (r == ChatFrameDecoder::Result::Error ||
                !DecodeChatFrame(body.data(), body.size(), f, &error)) {
                service.OnMalformed(1, error);
                break;
            }
            service.OnFrame(1, f);
            if (out.closed == 1) break;
        }
    }
    service.OnClosed(1);
    service.OnClosed(2);
    return 0;
}
