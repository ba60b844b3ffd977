// The simulated site's device web pages while the client runs: the page of
// each device that the client configures through the device's own web page
// (Camera-6 in the site the application folder ships), served by
// "Sim/DeviceWebPage.py" on HTTP's port of the device's address, where the
// client's URL points. The client binds the address itself and hands the
// listening socket to the server, so that a page is served wherever the
// client may bind its address; where it may not, the log says why in one line
// per reason, with the count of the devices it stops, and the device's web
// page says why in its place (Hearth/SimWebPageRefusal.h). A server ends with the
// client however the client ends: its standard input is a pipe that only the
// client holds.
#pragma once

#include <memory>
#include <vector>

namespace Hearth {

class SimWebPages {
public:
    // port: where the pages are served (HTTP's own for the client).
    explicit SimWebPages(int port = 80);
    ~SimWebPages();
    SimWebPages(const SimWebPages&) = delete;
    SimWebPages& operator=(const SimWebPages&) = delete;

    // Serves the pages of the site loaded now.
    void Start();
    // Ends every server, each within a bounded time: a server ends as its
    // input does, and one that does not is killed. The log says which.
    void Stop();
    // The servers started and not yet ended.
    int Running() const;

private:
    struct Server;
    const int m_port;
    std::vector<std::unique_ptr<Server>> m_servers;
};

}  // namespace Hearth
