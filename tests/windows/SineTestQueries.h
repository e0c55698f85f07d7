// The vendor-specific questions (effVendorSpecific, index = the code) that the
// sine test instrument answers and the checking host asks.
#pragma once

#include <cstdint>

#include "host/VstInterface.h"

namespace SineQuery {
// Floating-point state seen inside a call: x87 control word << 16 | MXCSR.
constexpr int32_t EntryFpu = FourCC('f', 'p', 'u', 'e');
constexpr int32_t DispatcherFpu = FourCC('f', 'p', 'u', 'd');
constexpr int32_t ProcessFpu = FourCC('f', 'p', 'u', 'p');
constexpr int32_t SetParameterFpu = FourCC('f', 'p', 'u', 's');
constexpr int32_t GetParameterFpu = FourCC('f', 'p', 'u', 'g');
// Postbacks: queued by the instrument, run by their handler, still queued.
constexpr int32_t Posted = FourCC('p', 's', 't', 'd');
constexpr int32_t Handled = FourCC('h', 'n', 'd', 'l');
constexpr int32_t Pending = FourCC('p', 'n', 'd', 'g');
// 1 when the postbacks ran on the thread that asks.
constexpr int32_t HandledHere = FourCC('h', 'e', 'r', 'e');
}  // namespace SineQuery
