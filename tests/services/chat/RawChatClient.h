// RawChatClient.h -- a blocking test client that speaks frames directly, so tests can also send
// what a real client never would.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>

#include "net/ChatProtocol.h"

namespace orva::testing {

using namespace orva::net;
using namespace orva::net::chat;

// Opens a blocking TCP connection to a chat server on loopback and trades frames with it for one
// test thread. What goes out is encoded and written at once, with no queue. All reading runs
// through Next, which takes a whole frame from decoder_ first and turns to the socket only when
// none is ready. Login, Join, Drain, WaitClosed and Alive build on it, so a frame that one of them
// passes over is gone for later calls.
class RawChatClient {
  public:
    explicit RawChatClient(int port) : decoder_(16 * 1024 * 1024) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connect is only recorded here, so a test that cares must ask ok().
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        // Without TCP_NODELAY, small frames sent back to back could be held until earlier ones are
        // acknowledged.
        int yes = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }
    ~RawChatClient() { ::close(fd_); }
    bool ok() const { return connected_; }

    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test process.
    void SendRaw(const std::vector<uint8_t>& bytes) {
        [[maybe_unused]] auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    void Send(ChatOp op, ValueTable body = {}) { SendRaw(EncodeChatFrame(op, std::move(body))); }

    // Connects as `user` and waits for the answer; true when accepted.
    bool Login(const std::string& user, const std::string& app = "test-app", const std::string& token = {}) {
        ValueTable body{{"app", Value(app)},
                        {"version", Value("1.0")},
                        {"user", Value(user)},
                        {"protocol", Value(kChatProtocolVersion)}};
        if (!token.empty()) body["token"] = Value(token);
        Send(ChatOp::Connect, std::move(body));
        // Judges the very next frame instead of skipping ahead as Expect does, so a refusal
        // returns false at once rather than after a time-out.
        auto f = Next();
        return f && f->op == ChatOp::ConnectResult;
    }
    // True means only that a SubscribeResult arrived; the results for the single channels are not
    // looked at.
    bool Join(const std::vector<std::string>& channels, int history = 0) {
        Send(ChatOp::Subscribe,
             {{"channels", Value(ToValueArray(channels))}, {"history", Value(int32_t(history))}});
        auto f = Expect(ChatOp::SubscribeResult);
        return f.has_value();
    }
    void Publish(const std::string& channel, Value message) {
        Send(ChatOp::Publish, {{"channel", Value(channel)}, {"message", std::move(message)}});
    }

    // The next frame, or nothing when none arrives in time or the connection closed.
    std::optional<ChatFrame> Next(int timeoutMs = 5000) {
        // Fixed once, so a frame that trickles in piece by piece cannot stretch the wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            std::vector<uint8_t> body;
            std::string error;
            auto r = decoder_.Next(body, &error);
            if (r == ChatFrameDecoder::Result::Frame) {
                ChatFrame f;
                if (!DecodeChatFrame(body.data(), body.size(), f, &error)) return std::nullopt;
                return f;
            }
            // closed_ counts only after the decoder has run out of whole frames, so frames
            // received before the close are still handed out.
            if (r == ChatFrameDecoder::Result::Error || closed_) return std::nullopt;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            uint8_t buf[65536];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                continue;
            }
            decoder_.Append(buf, static_cast<size_t>(n));
        }
    }
    // Skips frames of other kinds until one of `op` arrives.
    std::optional<ChatFrame> Expect(ChatOp op, int timeoutMs = 5000) {
        // Each skipped frame starts a new time-out, so the total wait can exceed timeoutMs.
        for (;;) {
            auto f = Next(timeoutMs);
            if (!f || f->op == op) return f;
        }
    }
    // Every frame that arrives within `ms`.
    std::vector<ChatFrame> Drain(int ms = 150) {
        // The window restarts with each frame: at 150 ms, frames arriving after 100 and 200 ms are
        // both kept, and 150 ms of silence ends the loop.
        std::vector<ChatFrame> all;
        while (auto f = Next(ms)) all.push_back(std::move(*f));
        return all;
    }
    // True when the server closes the connection within the time.
    bool WaitClosed(int timeoutMs = 8000) {
        // closed_ changes only inside Next, so this keeps reading in 50 ms slices and throws away
        // the frames it meets.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!closed_ && std::chrono::steady_clock::now() < deadline) Next(50);
        return closed_;
    }
    // Ping round trip: the connection still serves.
    bool Alive() {
        Send(ChatOp::Ping);
        return Expect(ChatOp::Pong).has_value();
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    ChatFrameDecoder decoder_;
};

}  // namespace orva::testing
