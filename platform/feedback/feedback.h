#pragma once
// What a computation or a report build tells or asks while it runs, without
// a widget: progress, notices and yes/no questions. The engine and the
// report frame talk only to Feedback; a dialog hands in one that shows
// boxes (UiFeedback of the shell), tests and batch runs hand in a
// RecordingFeedback that keeps what was said and answers as told.

#include <deque>
#include <string>
#include <vector>

namespace ostrivan {

enum class MessageKind { Information, Warning, Error };

class Feedback {
public:
    virtual ~Feedback() = default;
    // Progress of the run under way, 0 to 100, with a short text.
    virtual void progress(double /*percent*/, const std::string& /*text*/) {}
    // A notice for the user ("Analysis Warning", ...).
    virtual void notice(MessageKind kind, const std::string& title, const std::string& text) = 0;
    // A yes/no question; false means No.
    virtual bool ask_yes_no(const std::string& title, const std::string& question) = 0;
};

// Keeps every notice and question in order and answers from a queue
// (No when the queue is empty).
class RecordingFeedback final : public Feedback {
public:
    struct Entry {
        enum class Kind { Progress, Notice, Question } kind;
        MessageKind message = MessageKind::Information;
        std::string title;
        std::string text;
        double percent = 0;
    };

    void progress(double percent, const std::string& text) override
    {
        entries.push_back({Entry::Kind::Progress, MessageKind::Information, {}, text, percent});
    }
    void notice(MessageKind kind, const std::string& title, const std::string& text) override
    {
        entries.push_back({Entry::Kind::Notice, kind, title, text, 0});
    }
    bool ask_yes_no(const std::string& title, const std::string& question) override
    {
        entries.push_back({Entry::Kind::Question, MessageKind::Information, title, question, 0});
        if (answers.empty())
            return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }

    // The notices alone, in order.
    std::vector<Entry> notices() const
    {
        std::vector<Entry> out;
        for (const auto& e : entries)
            if (e.kind == Entry::Kind::Notice)
                out.push_back(e);
        return out;
    }

    std::vector<Entry> entries;
    std::deque<bool> answers;
};

}  // namespace ostrivan
