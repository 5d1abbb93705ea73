#pragma once

// The one way a test reaches a controller's private state: to set up a situation that no
// command produces quickly (a tunnel marked up, a held update, a failure count), or to look at a
// timer. Everything a screen reads is also a public reader; tests read through those.
//
// Each function takes the controller as a reference, a pointer, or anything with operator->
// that yields one (a std::unique_ptr, a test rig).

#include "services/zalvo_controller.h"

#include <type_traits>

struct ZalvoControllerTestAccess {
    static ConnectionState &connection(ZalvoController &c) { return c.m_connection; }
    static SessionState &session(ZalvoController &c) { return c.m_session; }
    static UpdateState &update(ZalvoController &c) { return c.m_update; }
    static PolicyState &policy(ZalvoController &c) { return c.m_policy; }
    static QString &lastMessage(ZalvoController &c) { return c.m_lastMessage; }
    // The connections page's poll: its timer runs, or a read is in flight.
    static bool connectionsPolling(const ZalvoController &c) {
        return (c.m_live.pollTimer && c.m_live.pollTimer->isActive()) || c.m_live.client;
    }

    template <typename P> static ConnectionState &connection(const P &p) {
        return connection(ref(p));
    }
    template <typename P> static SessionState &session(const P &p) { return session(ref(p)); }
    template <typename P> static UpdateState &update(const P &p) { return update(ref(p)); }
    template <typename P> static PolicyState &policy(const P &p) { return policy(ref(p)); }
    template <typename P> static QString &lastMessage(const P &p) { return lastMessage(ref(p)); }

private:
    template <typename P> static ZalvoController &ref(const P &p) {
        if constexpr (std::is_pointer_v<P>)
            return *p;
        else
            return *p.operator->();
    }
};
