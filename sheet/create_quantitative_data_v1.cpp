/*
 * Supplies the title, subtitle, file name and window-size function of the quantitative form;
 * CountTemplateDialog does all the work.
 */
#include "sheet/create_quantitative_data_v1.h"

namespace ostrivan::templates {

CreateQuantitativeData::CreateQuantitativeData(QWidget* parent)
    : CountTemplateDialog(parent, "create_quantitative_data_v1", "Create Quantitative/Continous Data",
                          "(Ex: OECD TG 210, OECD TG 211, OECD TG 489...)", quantitative_file,
                          &quantitative_window_size)
{
}

}  // namespace ostrivan::templates
