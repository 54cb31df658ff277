#pragma once

#include "print/SelecaoRelatorios.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QPushButton;
class QTableWidget;

namespace vardo {

class Session;

// What the print forms share: a multi-select list of the declarant's
// declarations or receipts, an optional "Filtro" by state, the print button
// and "&Voltar". Moving to another row clears the selection (the row moved
// to is the one chosen); Ctrl and Shift choose several. The print button
// works only once the window gave the form a printer.
class SelecaoImpressao : public QDialog {
    Q_OBJECT
protected:
    // `filtros` empty: the list has no filter; otherwise it starts on the last
    // entry ("Todas").
    SelecaoImpressao(Session& session, const char* objectName, const QString& title,
                     const char* gridName, const QStringList& headers, const QString& printCaption,
                     const std::vector<OpcaoFiltro>& filtros, QWidget* parent);

    // Reads the list again with the filter's state and shows it through mostra().
    virtual void recarrega() = 0;
    // Prints the lines of these rows, in list order.
    virtual void imprime(const std::vector<int>& rows) = 0;
    virtual bool podeImprimir() const = 0;

    // Shows one row of cells per line and chooses row `atual` (the first
    // when -1 and there are lines).
    void mostra(const std::vector<QStringList>& cells, int atual);
    // The state the filter keeps; empty for "Todas" or no filter.
    QString situacaoFiltro() const;
    int linhaAtual() const;
    std::vector<int> linhasEscolhidas() const;
    // The print button follows podeImprimir().
    void atualizaBotoes();
    Session& m_session;

private:
    void imprimirClick();
    // Makes the row current and the only one chosen.
    void escolheSo(int row);

    std::vector<OpcaoFiltro> m_filtros;
    QStringList m_headers;
    QTableWidget* m_grid = nullptr;
    QComboBox* cbFiltro = nullptr;
    QPushButton* bbImprimir = nullptr;
    QPushButton* bbVoltar = nullptr;
};

}  // namespace vardo
