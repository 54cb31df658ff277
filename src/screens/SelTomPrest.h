#pragma once

#include <QDialog>

#include <optional>
#include <utility>

namespace vardo {

class Database;
class ListaPesquisavel;

// Chooses a registered taker or provider for a document being entered.
class TfmSelTomPrest : public QDialog {
    Q_OBJECT
public:
    TfmSelTomPrest(Database& db, int inscMun, int kind, QWidget* parent = nullptr);
    // Registration number and CNPJ/CPF of the chosen row, once accepted.
    std::optional<std::pair<int, QString>> selected() const { return m_selected; }
    ListaPesquisavel* list() const { return m_list; }

private:
    ListaPesquisavel* m_list;
    std::optional<std::pair<int, QString>> m_selected;
};

// Runs the dialog; nothing when cancelled.
std::optional<std::pair<int, QString>> SelectTakerProvider(Database& db, int inscMun, int kind,
                                                           QWidget* parent);

}  // namespace vardo
