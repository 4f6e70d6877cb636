/*
 * Test prompter: every message is recorded in order; an Ok box answers Ok, and a question takes
 * the next queued answer or Yes.
 */
#include "prompter.h"

Prompter::Answer ScriptedPrompter::show(const PromptMessage &message)
{
    shown << message;
    if (message.buttons == PromptMessage::Buttons::Ok)
        return Answer::Ok;
    return answers_.isEmpty() ? Answer::Yes : answers_.takeFirst();
}

QStringList ScriptedPrompter::texts() const
{
    QStringList out;
    for (const PromptMessage &m : shown)
        out << m.text;
    return out;
}
