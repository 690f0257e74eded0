// The message box sink is process-wide: a test that replaces it puts the one before back however
// it ends, an assertion that returns early included.
#pragma once

#include <utility>

#include "platform/win32/msgbox.h"

namespace win32test {

class ScopedMessageBoxSink {
public:
    explicit ScopedMessageBoxSink(win32::MessageBoxSink sink) : m_previous(win32::SetMessageBoxSink(std::move(sink))) {}
    ~ScopedMessageBoxSink() { win32::SetMessageBoxSink(std::move(m_previous)); }
    ScopedMessageBoxSink(const ScopedMessageBoxSink&) = delete;
    ScopedMessageBoxSink& operator=(const ScopedMessageBoxSink&) = delete;
    // The sink that was installed before, for a sink that passes boxes on.
    const win32::MessageBoxSink& Previous() const { return m_previous; }

private:
    win32::MessageBoxSink m_previous;
};

} // namespace win32test
