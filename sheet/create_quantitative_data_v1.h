#pragma once
// The quantitative (continuous) data template: the count template's design
// with its own title, window growth and file quantitative_initial_data.csv.

#include "sheet/create_count_data_v1.h"

namespace ostrivan::templates {

class CreateQuantitativeData : public CountTemplateDialog {
    Q_OBJECT
public:
    explicit CreateQuantitativeData(QWidget* parent = nullptr);
};

}  // namespace ostrivan::templates
