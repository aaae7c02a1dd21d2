#pragma once
// A simulated box on a pseudo-terminal and a fresh BoxLink connected to it, as after a connect:
// the one link set-up and tear-down the link, capture, analyser tests and the link benchmark share.
// Qt-free, so the ThreadSanitizer build can use it.
#include "link/box_link.h"

#include "box_sim.h"

#include <cstdlib>
#include <memory>
#include <string>

class LinkOnSimulatedBox {
public:
    LinkOnSimulatedBox() = default;
    // The link goes first (its capture ends and its port closes), then the box.
    ~LinkOnSimulatedBox() { disconnect(); }
    LinkOnSimulatedBox(const LinkOnSimulatedBox&) = delete;
    LinkOnSimulatedBox& operator=(const LinkOnSimulatedBox&) = delete;

    // What a link built by connect() reports and how long it waits.
    LinkEvents events;
    LinkTimings timings;

    // Starts a box with options on COM<portNumber> and connects to it: the link marked up, then
    // opened (which clears its latch), as the connect button does. A link that is still there
    // (a reconnect after the box went) is reused, else a fresh one is built from events and
    // timings. False with a reason when the box did not start or the port did not open.
    bool connect(std::string& error, boxsim::Options options = {}, uint8_t portNumber = 1)
    {
        sim = std::make_unique<boxsim::BoxSim>(std::move(options));
        if (!sim->Start(error))
            return false;
        setenv("TOLMERA_COM1", sim->SlavePath().c_str(), 1);
        if (!link)
            link = std::make_unique<BoxLink>(events, timings);
        link->setPortNumber(portNumber);
        link->setOffline(false);
        link->open();
        if (link->linkError()) {
            error = "the link did not open: " + link->openFailure();
            return false;
        }
        return true;
    }

    // The link destroyed, then the box stopped.
    void disconnect()
    {
        link.reset();
        sim.reset();
        unsetenv("TOLMERA_COM1");
    }

    std::unique_ptr<boxsim::BoxSim> sim;
    std::unique_ptr<BoxLink> link;
};
