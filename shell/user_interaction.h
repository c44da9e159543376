#pragma once
// Everything that asks or tells the user goes through UserInteraction:
// message boxes, yes/no questions, text and whole-number prompts, and the
// file and folder choosers. Program code calls ui(); the running program
// uses the Qt dialogs, tests install a ScriptedUserInteraction that records
// what was shown and answers as told, so every window, import and report
// can be driven headless.

#include "platform/feedback/feedback.h"
#include "platform/thread/gui_thread.h"

#include <QString>

#include <deque>
#include <functional>
#include <string>
#include <optional>
#include <variant>
#include <vector>

class QWidget;

namespace ostrivan {

enum class Answer { Yes, No, Cancel };

class UserInteraction {
public:
    virtual ~UserInteraction() = default;

    // A modal message box with a short title ("Error", "File Error", ...).
    virtual void message(MessageKind kind, const QString& title, const QString& text,
                         QWidget* parent = nullptr) = 0;
    // Yes/No question; closing the box counts as No.
    virtual bool ask_yes_no(const QString& title, const QString& question, QWidget* parent = nullptr) = 0;
    // Yes/No/Cancel question; closing the box counts as Cancel.
    virtual Answer ask_yes_no_cancel(const QString& title, const QString& question,
                                     QWidget* parent = nullptr) = 0;
    // Text prompt; nothing when cancelled.
    virtual std::optional<QString> ask_text(const QString& title, const QString& prompt,
                                            const QString& initial = {}, QWidget* parent = nullptr) = 0;
    // Whole-number prompt within [minimum, maximum]; nothing when cancelled.
    virtual std::optional<int> ask_integer(const QString& title, const QString& prompt, int initial,
                                           int minimum, int maximum, QWidget* parent = nullptr) = 0;
    // File choosers. `filter` is in Qt's form: "Excel files (*.xlsx *.xls);;All files (*)".
    virtual std::optional<QString> open_file(const QString& title, const QString& start_dir,
                                             const QString& filter, QWidget* parent = nullptr) = 0;
    virtual std::optional<QString> save_file(const QString& title, const QString& start_path,
                                             const QString& filter, QWidget* parent = nullptr) = 0;
    virtual std::optional<QString> choose_folder(const QString& title, const QString& start_dir,
                                                 QWidget* parent = nullptr) = 0;
};

// The interaction in force: the Qt dialogs unless a test installed another.
UserInteraction& ui();
// Installs `interaction` (not owned); nullptr brings back the Qt dialogs.
void set_ui(UserInteraction* interaction);

inline void show_info(const QString& title, const QString& text, QWidget* parent = nullptr)
{
    ui().message(MessageKind::Information, title, text, parent);
}
inline void show_warning(const QString& title, const QString& text, QWidget* parent = nullptr)
{
    ui().message(MessageKind::Warning, title, text, parent);
}
inline void show_error(const QString& title, const QString& text, QWidget* parent = nullptr)
{
    ui().message(MessageKind::Error, title, text, parent);
}

// The Qt implementation: QMessageBox, QInputDialog and QFileDialog.
class QtUserInteraction final : public UserInteraction {
public:
    void message(MessageKind kind, const QString& title, const QString& text, QWidget* parent) override;
    bool ask_yes_no(const QString& title, const QString& question, QWidget* parent) override;
    Answer ask_yes_no_cancel(const QString& title, const QString& question, QWidget* parent) override;
    std::optional<QString> ask_text(const QString& title, const QString& prompt, const QString& initial,
                                    QWidget* parent) override;
    std::optional<int> ask_integer(const QString& title, const QString& prompt, int initial, int minimum,
                                   int maximum, QWidget* parent) override;
    std::optional<QString> open_file(const QString& title, const QString& start_dir, const QString& filter,
                                     QWidget* parent) override;
    std::optional<QString> save_file(const QString& title, const QString& start_path, const QString& filter,
                                     QWidget* parent) override;
    std::optional<QString> choose_folder(const QString& title, const QString& start_dir,
                                         QWidget* parent) override;
};

// Test double: records every interaction in order and answers from a queue.
// A question with no queued answer gets the "negative" answer (No, Cancel,
// nothing), so a test that forgot to script a prompt cannot go on silently
// as if the user had agreed.
class ScriptedUserInteraction final : public UserInteraction {
public:
    enum class Kind { Message, YesNo, YesNoCancel, Text, Integer, OpenFile, SaveFile, Folder };
    struct Record {
        Kind kind;
        MessageKind message_kind = MessageKind::Information;  // for Kind::Message
        QString title;
        QString text;  // message text, question, prompt, or the chooser's start folder
        QWidget* parent = nullptr;  // the window it was shown over
        bool on_gui_thread = true;  // asked on the GUI thread (as widgets must be)
    };
    using Reply = std::variant<bool, Answer, std::optional<QString>, std::optional<int>>;

    ScriptedUserInteraction();   // installs itself
    ~ScriptedUserInteraction() override;  // restores the interaction it replaced

    void answer_yes_no(bool yes) { replies_.push_back(yes); }
    void answer_yes_no_cancel(Answer a) { replies_.push_back(a); }
    void answer_text(std::optional<QString> t) { replies_.push_back(std::move(t)); }
    void answer_integer(std::optional<int> v) { replies_.push_back(v); }
    // For open_file, save_file and choose_folder: the chosen path, or nothing (cancel).
    void answer_path(std::optional<QString> p) { replies_.push_back(std::move(p)); }

    const std::vector<Record>& records() const { return records_; }
    std::vector<Record> messages() const;  // only the message boxes
    // The titles of all message boxes shown, in order.
    std::vector<QString> message_titles() const;
    bool pending_replies() const { return !replies_.empty(); }
    void clear() { records_.clear(); replies_.clear(); }

    void message(MessageKind kind, const QString& title, const QString& text, QWidget* parent) override;
    bool ask_yes_no(const QString& title, const QString& question, QWidget* parent) override;
    Answer ask_yes_no_cancel(const QString& title, const QString& question, QWidget* parent) override;
    std::optional<QString> ask_text(const QString& title, const QString& prompt, const QString& initial,
                                    QWidget* parent) override;
    std::optional<int> ask_integer(const QString& title, const QString& prompt, int initial, int minimum,
                                   int maximum, QWidget* parent) override;
    std::optional<QString> open_file(const QString& title, const QString& start_dir, const QString& filter,
                                     QWidget* parent) override;
    std::optional<QString> save_file(const QString& title, const QString& start_path, const QString& filter,
                                     QWidget* parent) override;
    std::optional<QString> choose_folder(const QString& title, const QString& start_dir,
                                         QWidget* parent) override;

private:
    template <typename T> std::optional<T> next_reply();
    std::vector<Record> records_;
    std::deque<Reply> replies_;
    UserInteraction* previous_ = nullptr;
};

// The Feedback of a run started from a window: notices and questions go to
// the user interaction in force (message boxes, or a test's script), shown
// over `parent`; progress goes to `on_progress` when given. Called from a
// worker thread (a report built with run_report_build), each call is
// carried out on the GUI thread and the worker waits for it, so boxes keep
// their order and an answer comes back to the worker.
class UiFeedback final : public Feedback {
public:
    explicit UiFeedback(QWidget* parent = nullptr, std::function<void(double, const std::string&)> on_progress = {})
        : parent_(parent), on_progress_(std::move(on_progress))
    {
    }
    void progress(double percent, const std::string& text) override
    {
        if (on_progress_)
            gui_thread::run([&] { on_progress_(percent, text); });
    }
    void notice(MessageKind kind, const std::string& title, const std::string& text) override
    {
        gui_thread::run([&] {
            ui().message(kind, QString::fromStdString(title), QString::fromStdString(text), parent_);
        });
    }
    bool ask_yes_no(const std::string& title, const std::string& question) override
    {
        return gui_thread::call([&] {
            return ui().ask_yes_no(QString::fromStdString(title), QString::fromStdString(question), parent_);
        });
    }

private:
    QWidget* parent_;
    std::function<void(double, const std::string&)> on_progress_;
};

}  // namespace ostrivan
