/*
 * Keeps one unowned sink pointer; Install swaps it and hands back the previous one for restoring.
 */
#include "platform/framework/modalsink.h"

#include <utility>

namespace framework {
namespace {
ModalSink* g_pSink = nullptr;
} // namespace

ModalSink* ModalSink::Current() { return g_pSink; }

ModalSink* ModalSink::Install(ModalSink* pSink) { return std::exchange(g_pSink, pSink); }

} // namespace framework
