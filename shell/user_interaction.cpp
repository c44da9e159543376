/*
 * Routes user dialogs through one process-wide pointer: ui() returns the interaction installed
 * there, or a shared Qt object when it is null. The Qt side turns each dialog's result into a
 * bool, an Answer or an optional, with cancel mapped to the negative value. The scripted side
 * installs itself on construction, logs each call first and, for a question, then takes an answer
 * from the front of its queue. Replies must therefore be queued before the code under test asks,
 * in the order of its questions.
 */
#include "shell/user_interaction.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace ostrivan {

namespace {
// Returned by reference so that set_ui can write the pointer that ui() reads; null stands for the
// Qt dialogs. Being a local static, it is ready on first use, whatever the order in which files
// are initialised.
UserInteraction*& installed()
{
    static UserInteraction* current = nullptr;
    return current;
}

QWidget* owner(QWidget* parent)
{
    // Boxes without an owner belong to the application's active main window.
    if (parent)
        return parent;
    return QApplication::activeWindow();
}
}  // namespace

UserInteraction& ui()
{
    // Built on the first call, even if a script is installed; it holds no state.
    static QtUserInteraction qt;
    UserInteraction* current = installed();
    return current ? *current : qt;
}

void set_ui(UserInteraction* interaction)
{
    installed() = interaction;
}

// ---- Qt dialogs -----------------------------------------------------------

void QtUserInteraction::message(MessageKind kind, const QString& title, const QString& text, QWidget* parent)
{
    switch (kind) {
    case MessageKind::Information:
        QMessageBox::information(owner(parent), title, text);
        break;
    case MessageKind::Warning:
        QMessageBox::warning(owner(parent), title, text);
        break;
    case MessageKind::Error:
        QMessageBox::critical(owner(parent), title, text);
        break;
    }
}

bool QtUserInteraction::ask_yes_no(const QString& title, const QString& question, QWidget* parent)
{
    // No is the default button, so pressing Enter at once does not agree; anything but Yes yields
    // false.
    return QMessageBox::question(owner(parent), title, question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No)
           == QMessageBox::Yes;
}

Answer QtUserInteraction::ask_yes_no_cancel(const QString& title, const QString& question, QWidget* parent)
{
    auto r = QMessageBox::question(owner(parent), title, question,
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
    if (r == QMessageBox::Yes)
        return Answer::Yes;
    if (r == QMessageBox::No)
        return Answer::No;
    return Answer::Cancel;
}

std::optional<QString> QtUserInteraction::ask_text(const QString& title, const QString& prompt,
                                                   const QString& initial, QWidget* parent)
{
    bool ok = false;
    // ok tells a cancelled prompt from an empty text that was accepted: the first gives nothing,
    // the second an empty string.
    QString s = QInputDialog::getText(owner(parent), title, prompt, QLineEdit::Normal, initial, &ok);
    if (!ok)
        return std::nullopt;
    return s;
}

std::optional<int> QtUserInteraction::ask_integer(const QString& title, const QString& prompt, int initial,
                                                  int minimum, int maximum, QWidget* parent)
{
    bool ok = false;
    int v = QInputDialog::getInt(owner(parent), title, prompt, initial, minimum, maximum, 1, &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<QString> QtUserInteraction::open_file(const QString& title, const QString& start_dir,
                                                    const QString& filter, QWidget* parent)
{
    // Qt reports a cancelled chooser as an empty string, so no separate flag is needed.
    QString f = QFileDialog::getOpenFileName(owner(parent), title, start_dir, filter);
    if (f.isEmpty())
        return std::nullopt;
    return f;
}

std::optional<QString> QtUserInteraction::save_file(const QString& title, const QString& start_path,
                                                    const QString& filter, QWidget* parent)
{
    QString f = QFileDialog::getSaveFileName(owner(parent), title, start_path, filter);
    if (f.isEmpty())
        return std::nullopt;
    return f;
}

std::optional<QString> QtUserInteraction::choose_folder(const QString& title, const QString& start_dir,
                                                        QWidget* parent)
{
    QString d = QFileDialog::getExistingDirectory(owner(parent), title, start_dir);
    if (d.isEmpty())
        return std::nullopt;
    return d;
}

// ---- scripted test double -------------------------------------------------

ScriptedUserInteraction::ScriptedUserInteraction() : previous_(installed())
{
    // previous_ was read in the initialiser list, before this call overwrites the pointer.
    set_ui(this);
}

ScriptedUserInteraction::~ScriptedUserInteraction()
{
    // If another interaction has been installed since, it stays in force. Nested doubles must end
    // in reverse order of creation, because each keeps a plain pointer to the one it replaced.
    if (installed() == this)
        set_ui(previous_);
}

std::vector<ScriptedUserInteraction::Record> ScriptedUserInteraction::messages() const
{
    std::vector<Record> out;
    for (const auto& r : records_)
        if (r.kind == Kind::Message)
            out.push_back(r);
    return out;
}

std::vector<QString> ScriptedUserInteraction::message_titles() const
{
    std::vector<QString> out;
    for (const auto& r : records_)
        if (r.kind == Kind::Message)
            out.push_back(r.title);
    return out;
}

// T must be one of the alternatives of Reply. The outer optional says whether a fitting reply was
// queued; for text, number and path questions T is itself an optional, whose emptiness is a
// scripted cancel.
template <typename T> std::optional<T> ScriptedUserInteraction::next_reply()
{
    if (replies_.empty())
        return std::nullopt;
    // Only the front is looked at. With a text reply queued before a yes/no reply, ask_yes_no gets
    // no answer and returns false until the text has been taken.
    if (!std::holds_alternative<T>(replies_.front()))
        return std::nullopt;  // a reply of another kind stays queued for its own question
    T v = std::get<T>(replies_.front());
    replies_.pop_front();
    return v;
}

void ScriptedUserInteraction::message(MessageKind kind, const QString& title, const QString& text, QWidget* parent)
{
    // Consumes no reply, so a message never shifts the answers.
    records_.push_back({Kind::Message, kind, title, text, parent, gui_thread::is_current()});
}

bool ScriptedUserInteraction::ask_yes_no(const QString& title, const QString& question, QWidget* parent)
{
    records_.push_back({Kind::YesNo, MessageKind::Information, title, question, parent, gui_thread::is_current()});
    return next_reply<bool>().value_or(false);
}

Answer ScriptedUserInteraction::ask_yes_no_cancel(const QString& title, const QString& question, QWidget* parent)
{
    records_.push_back({Kind::YesNoCancel, MessageKind::Information, title, question, parent, gui_thread::is_current()});
    return next_reply<Answer>().value_or(Answer::Cancel);
}

std::optional<QString> ScriptedUserInteraction::ask_text(const QString& title, const QString& prompt,
                                                         const QString&, QWidget* parent)
{
    records_.push_back({Kind::Text, MessageKind::Information, title, prompt, parent, gui_thread::is_current()});
    return next_reply<std::optional<QString>>().value_or(std::nullopt);
}

std::optional<int> ScriptedUserInteraction::ask_integer(const QString& title, const QString& prompt, int, int,
                                                        int, QWidget* parent)
{
    // The bounds are neither recorded nor enforced: a queued 500 is returned even where the
    // maximum is 100.
    records_.push_back({Kind::Integer, MessageKind::Information, title, prompt, parent, gui_thread::is_current()});
    return next_reply<std::optional<int>>().value_or(std::nullopt);
}

std::optional<QString> ScriptedUserInteraction::open_file(const QString& title, const QString& start_dir,
                                                          const QString&, QWidget* parent)
{
    // Choosers draw on the same optional<QString> replies as ask_text, so a queued text can answer
    // a file question and the other way round.
    records_.push_back({Kind::OpenFile, MessageKind::Information, title, start_dir, parent, gui_thread::is_current()});
    return next_reply<std::optional<QString>>().value_or(std::nullopt);
}

std::optional<QString> ScriptedUserInteraction::save_file(const QString& title, const QString& start_path,
                                                          const QString&, QWidget* parent)
{
    records_.push_back({Kind::SaveFile, MessageKind::Information, title, start_path, parent, gui_thread::is_current()});
    return next_reply<std::optional<QString>>().value_or(std::nullopt);
}

std::optional<QString> ScriptedUserInteraction::choose_folder(const QString& title, const QString& start_dir,
                                                              QWidget* parent)
{
    records_.push_back({Kind::Folder, MessageKind::Information, title, start_dir, parent, gui_thread::is_current()});
    return next_reply<std::optional<QString>>().value_or(std::nullopt);
}

}  // namespace ostrivan
