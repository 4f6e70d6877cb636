#pragma once
// Every message box and question the program shows goes through a Prompter, so that a test
// scripts the answer instead of hunting for a real modal box.

#include <QString>
#include <QStringList>
#include <QList>

struct PromptMessage {
    enum class Icon { None, Information, Warning, Error, Question, Stop };
    enum class Buttons { Ok, YesNo };

    QString caption;
    QString text;            // line breaks are single carriage returns
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    QStringList buttonTexts; // empty: the platform's own titles
    bool defaultNo = false;  // a question whose safe answer is No
};

class Prompter {
public:
    enum class Answer { Ok, Yes, No };
    virtual ~Prompter() = default;
    virtual Answer show(const PromptMessage &message) = 0;
};

// For tests: records every message and answers from a queue (Yes to questions when empty).
class ScriptedPrompter : public Prompter {
public:
    Answer show(const PromptMessage &message) override;
    void answerNext(Answer a) { answers_ << a; }

    QList<PromptMessage> shown;
    QStringList texts() const;
    void clear() { shown.clear(); answers_.clear(); }

private:
    QList<Answer> answers_;
};
