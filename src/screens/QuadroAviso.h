#pragma once

#include <QDialog>

namespace vardo {

class ProgramHome;

// "Quadro de Avisos": the authority's latest notice, read only.
class TfmQuadroAviso : public QDialog {
    Q_OBJECT
public:
    explicit TfmQuadroAviso(const ProgramHome& home, QWidget* parent = nullptr);
};

}  // namespace vardo
