// What a running service holds: its options and store, the pushes and the
// talks kept across restarts, and from start to stop its thread with the IM
// server, relays, web API and control folder. Service.cpp starts and stops
// it; ServiceControls.cpp runs the control calls on its thread.
#pragma once

#include "testing/service/AccountStore.h"
#include "testing/service/Dispatcher.h"
#include "testing/service/HttpServer.h"
#include "testing/service/ImHub.h"
#include "testing/service/ImServer.h"
#include "testing/service/MediaPingEcho.h"
#include "testing/service/MediaRelayPool.h"
#include "testing/service/PushOutbox.h"
#include "testing/service/RelayServer.h"
#include "testing/service/ServiceOptions.h"
#include "testing/service/ServiceSays.h"
#include "testing/service/TestAuthority.h"
#include "testing/service/WebApi.h"

#include <asio.hpp>

#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace murrex::testing {

struct ServiceState {
    ServiceOptions options;
    std::filesystem::path storeDir;
    std::unique_ptr<AccountStore> store;
    ServicePorts ports;
    mutable std::mutex mutex; // guards ports and running for readers on other threads
    bool running { false };
    std::filesystem::path smsInbox; // set before start returns
    // Phones' tokens and the pushes to them; kept across restarts (service
    // thread only, once started).
    std::unique_ptr<PushOutbox> pushes;
    // Talks waiting for their receiver to register (service thread only).
    struct PendingTalk {
        std::string from;
        std::string text;
        int seconds { 0 };
    };
    std::multimap<std::string, PendingTalk> talksOnRegistration;
    std::filesystem::path controlFolder; // set before start returns

    // Everything below lives from start to stop.
    std::unique_ptr<asio::io_context> io;
    std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::thread thread;
    Dispatcher dispatcher;
    std::unique_ptr<MediaRelayPool> callMedia;
    std::unique_ptr<ImHub> hub;
    std::unique_ptr<ImServer> im;
    std::unique_ptr<RelayServer> relay;
    std::unique_ptr<MediaPingEcho> mediaPing;
    std::unique_ptr<WebApi> web;
    std::unique_ptr<HttpServer> http;
    std::unique_ptr<HttpServer> https;
    std::unique_ptr<ServiceSays> says;
    std::unique_ptr<ControlFolder> control;
    std::optional<TestAuthority> authority; // made once, kept across restarts
    std::filesystem::path caFile;

    // Runs fn on the service thread and waits for it; runs it here when the
    // service is not running (nothing else touches the state then).
    template<typename F>
    auto call(F fn) -> decltype(fn())
    {
        if (!io || !thread.joinable() || std::this_thread::get_id() == thread.get_id())
            return fn();
        std::packaged_task<decltype(fn())()> task(std::move(fn));
        auto result = task.get_future();
        asio::post(*io, [&task] { task(); });
        return result.get();
    }

    void tearDown()
    {
        if (io && thread.joinable()) {
            asio::post(*io, [this] {
                dispatcher.clear();
                control.reset();
                if (hub)
                    hub->reset();
                if (http)
                    http->stop();
                if (https)
                    https->stop();
                if (im)
                    im->stop();
                if (relay)
                    relay->stop();
                if (mediaPing)
                    mediaPing->stop();
                if (callMedia)
                    callMedia->closeAll();
                io->stop();
            });
            work.reset();
            thread.join();
        }
        control.reset();
        says.reset();
        http.reset();
        https.reset();
        web.reset();
        im.reset();
        relay.reset();
        mediaPing.reset();
        hub.reset();
        callMedia.reset();
        io.reset();
        dispatcher = Dispatcher();
        std::lock_guard lock(mutex);
        running = false;
    }
};
}
