/*
 * Runs one connection from connect to close. f_start connects and posts a single asynchronous
 * read; its completion goes through EndReader, which filters out connections already closed, to
 * read_completed, which hands over a frame, posts the next read or ends the connection. temp_buff
 * carries an unfinished reply from one read to the next.
 */
#include "net/zz_client.hpp"

#include <asio/error.hpp>

#include "engine/base/log.hpp"
#include "util/utf16.hpp"

#include <string_view>

bool ZZclient::f_start(std::string const& server_ip, int server_port, s_callback f_cb)
{
    // Stored before the first read is posted, since its completion runs on another thread and may
    // come before f_start returns.
    f_callback = std::move(f_cb);
    try {
        tcpClient = std::make_shared<QRTTcpClient>();
        tcpClient->InitSocket(server_ip, server_port);
        tcpClient->Start();
        begin_read();
        return true;
    } catch (std::exception const&) {
        return false;
    }
}

void ZZclient::begin_read()
{
    // The handler holds both this object and the connection, so neither is destroyed while the
    // read is outstanding.
    auto const client = tcpClient;
    Sockets& sk = *client->sk;
    sk.nStream->async_read_some(
        asio::buffer(sk.RecBuffer),
        [self = shared_from_this(), client](std::error_code ec, std::size_t n) { self->EndReader(client, ec, n); });
}

void ZZclient::EndReader(std::shared_ptr<QRTTcpClient> const& client, std::error_code ec, std::size_t n)
{
    if (!client->sk)
        return;
    if (client->IsClose && !client->client.load()) {
        f_stop();
        return;
    }
    try {
        // read_completed throws on read errors other than end of file; they end here as a plain
        // stop, without on_closed.
        read_completed(client, ec, n);
    } catch (std::exception const&) {
        f_stop();
    }
}

void ZZclient::read_completed(std::shared_ptr<QRTTcpClient> const& client, std::error_code ec, std::size_t n)
{
    // The relay closed its side: a new read would complete at once, forever.
    if (ec == asio::error::eof || (!ec && n == 0)) {
        f_stop();
        if (on_closed)
            on_closed();
        return;
    }
    if (ec)
        throw std::system_error(ec);

    Sockets& sk = *client->sk;
    sk.Offset = static_cast<int>(n);
    temp_buff.append(sk.RecBuffer.data(), n);
    auto const frame = temp_buff.next();
    if (!frame) {
        if (!temp_buff.over_cap()) {
            begin_read();
            return;
        }
        reef::log_error("relay reply is longer than " + std::to_string(reef::FrameCutter::max_frame) +
                        " bytes without its end marker; the request ends");
        f_stop();
        if (on_closed)
            on_closed();
        return;
    }
    // Malformed UTF-8 reads as U+FFFD, as the text decoding of the reply does.
    std::string text = reef::to_utf8(reef::to_utf16(*frame));
    if (f_callback)
        f_callback(std::move(text));
    f_stop();
}

void ZZclient::f_stop()
{
    if (auto const client = tcpClient)
        client->close_quietly();
}
