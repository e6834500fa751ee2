#pragma once
// The abstract TCP client: prepare a connection to a numeric address, connect,
// close. QRTTcpClient (net/qrt_tcp_client.hpp) is the one implementation.
#include <string>

#include <asio/ip/address.hpp>

class SocketObject {
public:
    virtual ~SocketObject() = default;

    virtual void InitSocket(asio::ip::address ipAddress, int port) = 0;
    virtual void InitSocket(std::string const& ipAddress, int port) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
};
