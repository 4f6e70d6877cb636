#pragma once
// The program's message boxes.

#include "data/prompter.h"

// The real boxes, modal over the active window.
class QtPrompter : public Prompter {
public:
    Answer show(const PromptMessage &message) override;
};
