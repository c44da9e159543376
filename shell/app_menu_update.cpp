// The updater's side of the main window: the status bar's update text and
// check animation, the download progress bar in the status bar, and the
// two entry points (the background check after start-up and "Check for
// Updates..").

#include "shell/app_menu_v4.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>

namespace ostrivan {

// Carries the update controller's requests to the window's widgets. It keeps a plain reference, so
// the window must outlive it, and the status bar methods quietly do nothing while their widget
// does not exist.
class HeskUpdateHost final : public UpdateHost {
public:
    explicit HeskUpdateHost(HESK& w) : w_(w) {}

    void set_update_status(const QString& text, const QColor& colour, std::function<void()> on_click) override
    {
        QLabel* label = w_.update_label_;
        if (!label)
            return;
        label->setText(text);
        label->setStyleSheet(colour.isValid() && !text.isEmpty() ? QString("color: %1;").arg(colour.name())
                                                                 : QString());
        // Empty text also drops the click action, so a blank label cannot trigger one. The cursor
        // is chosen afterwards because it depends on the stored action.
        w_.update_click_ = text.isEmpty() ? std::function<void()>() : std::move(on_click);
        label->setCursor(w_.update_click_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    void set_check_animation(std::optional<QString> dots) override
    {
        QLabel* label = w_.check_label_;
        if (!label)
            return;
        // No value hides the label, whereas an empty string still shows the bare "Checking for
        // updates".
        if (!dots) {
            label->clear();
            label->hide();
            return;
        }
        label->setText("Checking for updates" + *dots);
        label->show();
    }
    void start_progress(const QString& label, bool determinate) override
    {
        if (!w_.status_bar_)
            return;
        // Removes a bar still running, so two downloads in a row never show two bars.
        stop_progress();
        w_.update_progress_ = new ProgressManager(w_.status_bar_, "left");
        w_.update_progress_->start(label, 200, 3, determinate ? "determinate" : "indeterminate", "right");
    }
    void update_progress(double percent, const QString& label) override
    {
        if (w_.update_progress_)
            w_.update_progress_->update(percent, label);
    }
    void stop_progress() override
    {
        if (w_.update_progress_) {
            w_.update_progress_->stop();
            delete w_.update_progress_.data();
        }
    }
    void set_status_bar_visible(bool visible) override
    {
        if (w_.status_bar_)
            w_.status_bar_->setVisible(visible);
    }
    void close_main_window() override { w_.quit(); }
    QWidget* dialog_parent() override { return &w_; }

private:
    HESK& w_;
};

// Creates the controller on first use. The host comes first because the controller is given a
// reference to it.
UpdateController* HESK::update_controller()
{
    if (!update_controller_) {
        update_host_ = std::make_unique<HeskUpdateHost>(*this);
        if (status_bar_ && !check_label_) {
            check_label_ = new QLabel(status_bar_);
            check_label_->setObjectName("check_label");
            check_label_->hide();
            status_bar_->insertPermanentWidget(0, check_label_);
        }
        // A QLabel has no click signal; the filter routes its mouse events to eventFilter.
        if (update_label_)
            update_label_->installEventFilter(this);
        update_controller_ =
            new UpdateController(*update_host_, update_settings_ ? *update_settings_ : load_update_settings(), this);
    }
    return update_controller_;
}

void HESK::set_update_settings(UpdateSettings settings)
{
    // The settings are read once, when the controller is created, so set them before the first
    // update check.
    update_settings_ = std::move(settings);
}

void HESK::check_updates_in_background()
{
    update_controller()->check_updates_in_background();
}

void HESK::install_updates()
{
    update_controller()->install_updates();
}

// Runs the stored action on a left-button release over the update label and consumes that event;
// other events go on to the base class.
bool HESK::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == update_label_ && event->type() == QEvent::MouseButtonRelease && update_click_) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            // Works on a copy, since the action may call set_update_status, which replaces
            // update_click_ while it is still running.
            auto click = update_click_;
            click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace ostrivan
