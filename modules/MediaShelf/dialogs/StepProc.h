// A long piece of work cut into short steps that a progress window (or a
// plain loop) calls one after the other. Results: 0 finished, 1 go on,
// 2 failed. The index is the procedure's own; current and total are its
// progress (-1 both for a last call after a cancel); text is its news.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

using StepProc = std::int32_t (*)(
    void* context, std::int32_t* index, std::int32_t* current, std::int32_t* total, std::u16string* text);

// Runs a step procedure to its end; true when it finished (not failed).
using StepRunner = std::function<bool(StepProc proc, void* context, std::int32_t startIndex)>;
