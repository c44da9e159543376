#pragma once
// The count-data template (and, through CountTemplateDialog, its twin for
// quantitative data): a control group, treated dose groups and optional
// positive-control groups of replicates, with one column per endpoint the
// scientist names. Writes count_initial_data.csv.

#include "sheet/template_dialog.h"

namespace ostrivan::templates {

class CountTemplateDialog : public TemplateDialog {
    Q_OBJECT
public:
    // Next: reads the number of endpoint columns and shows the name block.
    void show_custom_columns_inline();
    // Submit: checks the fields and writes the layout.
    void handle_custom_columns();

    PositiveControlFields* positive_controls() const { return pc_; }

protected:
    CountTemplateDialog(QWidget* parent, const QString& module, const QString& title,
                        const QString& subtitle, std::string file_name,
                        WindowSize (*window_size)(bool, int, int));
    void design_return(QLineEdit* field) override;

private:
    void adjust_window_size();
    std::vector<QLineEdit*> return_order() const;

    std::string file_name_;
    WindowSize (*window_size_)(bool, int, int);
    QLineEdit* num_total_dose_entry_ = nullptr;
    QLineEdit* num_control_replicates_entry_ = nullptr;
    QLineEdit* num_dose_replicates_entry_ = nullptr;
    QLineEdit* num_custom_columns_entry_ = nullptr;
    PositiveControlFields* pc_ = nullptr;
    QPushButton* next_button_ = nullptr;
};

class CreateCountData : public CountTemplateDialog {
    Q_OBJECT
public:
    explicit CreateCountData(QWidget* parent = nullptr);
};

}  // namespace ostrivan::templates
