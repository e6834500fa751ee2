#pragma once
// ZZclient: the one-shot relay client. One connection carries one request and
// one reply: f_start connects and keeps one read outstanding; the first frame
// that arrives goes to f_callback and the connection is closed. Bytes after
// that frame are ignored. A reply longer than FrameCutter::max_frame ends the
// connection as one closed without a frame (on_closed), with an engine log line.
//
// Ownership: create with std::make_shared; the outstanding read holds the
// client, so it lives until its last read has completed.
//
// Threads: f_start runs on the caller's (relay worker) thread and blocks
// during the connect. EndReader runs on the engine's socket thread, one
// completion at a time; temp_buff belongs to it. f_callback and on_closed
// are called there. f_stop may run on any thread; unlike QRTTcpClient::Stop
// it writes no log line and leaves av::scenes_is_run alone.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/callbacks.hpp"
#include "net/frame_cutter.hpp"
#include "net/qrt_tcp_client.hpp"

class ZZclient : public std::enable_shared_from_this<ZZclient> {
public:
    std::shared_ptr<QRTTcpClient> tcpClient;
    s_callback f_callback;
    reef::FrameCutter temp_buff;
    // Called once when the relay closed the connection before a whole frame,
    // so the request need not wait for its time-out.
    std::function<void()> on_closed;

    // Connects to the numeric address and starts reading; false on any error.
    bool f_start(std::string const& server_ip, int server_port, s_callback f_cb);
    void f_stop();

private:
    void begin_read();
    void EndReader(std::shared_ptr<QRTTcpClient> const& client, std::error_code ec, std::size_t n);
    void read_completed(std::shared_ptr<QRTTcpClient> const& client, std::error_code ec, std::size_t n);
};
