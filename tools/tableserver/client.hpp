#pragma once
// What the hall and its tables know of a connection: where it sends frames
// and where it sits. The connection owns itself; it tells the hall when it
// closes, and the hall forgets it before that call returns, so a table never
// holds a client that is gone. One thread.
#include <string>
#include <string_view>

namespace reef::tableserver {

class Table;

class Client {
public:
    virtual ~Client() = default;
    // Queues a whole frame (payload and marker).
    virtual void send(std::string_view frame) = 0;
    // Queues the frame, then closes once it is written; nothing more is read.
    virtual void send_and_close(std::string_view frame) = 0;

    Table* table = nullptr;
    int seat = -1;
    std::string uid;
};

} // namespace reef::tableserver
