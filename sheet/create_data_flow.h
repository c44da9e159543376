#pragma once
// The "Create Data Sheet" commands: run the template dialog of one kind of
// test data modally and tell the main window what came of it.
//
// The main window, for each command:
//   1. closes its workbook (offering to save; Cancel ends the command before
//      any dialog opens) and empties it;
//   2. calls run_create_data(kind, this);
//   3. when the outcome is saved: adds the sheet "Sheet1" and loads
//      outcome.file into it (every cell as text);
//      otherwise: starts an empty workbook with one "Sheet1" and calls
//      show_creation_canceled(this).

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace ostrivan::templates {

class TemplateDialog;

enum class TemplateKind { RangeFinding, Count, Quantal, Quantitative, Algae };

// The main window's data type names: "range_finding", "count", "quantal",
// "quantitative", "algae".
std::string data_type_name(TemplateKind kind);
std::optional<TemplateKind> template_kind_from_data_type(const std::string& data_type);

struct TemplateOutcome {
    // True only when the dialog wrote its layout file in this run; a failed
    // write or a closed dialog leaves it false, so no older file of the same
    // name is ever loaded.
    bool saved = false;
    // The file written (full path below the resource folder); empty unless saved.
    std::filesystem::path file;
    // Quantal dialog: 0 endpoint layout, 1 statistical layout; 0 otherwise.
    int analysis_mode = 0;
};

// The dialog of a kind, constructed and shown (not yet waited for).
std::unique_ptr<TemplateDialog> make_template_dialog(TemplateKind kind, QWidget* parent);

// Runs the dialog of `kind` modally (a nested event loop; the rest of the
// program takes no input meanwhile) and returns what it wrote. The dose-order
// notice, when shown, belongs to `parent` and may still be open on return.
TemplateOutcome run_create_data(TemplateKind kind, QWidget* parent);

// The information box the main window shows after a cancelled creation:
// "Creation Canceled", "Data Sheet creation was canceled or failed.\n\n
// Please start over by selecting a data sheet type from the 'Create Data
// Sheet' menu.".
void show_creation_canceled(QWidget* parent);

}  // namespace ostrivan::templates
