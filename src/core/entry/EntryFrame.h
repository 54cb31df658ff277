#pragma once

#include "model/Declaration.h"

#include <QStringList>
#include <QVariant>

#include <utility>
#include <vector>

namespace vardo {

class Dataset;
class ListCache;

// How a grid column is typed into.
enum class EditorKind {
    Text,      // free text, up to the column's length, without quotes
    Code,      // any character but line breaks (account codes, registry numbers)
    Digits,    // digits only (numbers, registrations, CNPJ/CPF)
    Date,      // dd/mm/yyyy
    Money,     // amounts and rates: digits and the decimal comma
    PickList,  // chosen from a list (list id), nothing typed
    RateList,  // a rate chosen from a list (list id) or typed
};

// One column of an entry grid.
struct EntryColumn {
    const char* field = "";    // column of the table; empty for a computed column
    const char* caption = "";  // header text
    EditorKind editor = EditorKind::Text;
    int width = 10;               // characters; 0 fits the contents
    const char* group = nullptr;  // header group ("Documento Fiscal")
    const char* list = nullptr;   // list id for PickList and RateList (see EntryPickList)
    bool readOnly = false;
    // Also read-only in bookkeepings of these types (the CPOM columns of a
    // micro-enterprise).
    std::vector<int> readOnlyForTypes = {};
    bool total = false;  // summed on the totals line
    // A value the grid shows but the table does not hold, computed from the row.
    QVariant (*compute)(const Dataset&, int row) = nullptr;
    // An ellipsis opens the selection of the declarant's takers and public
    // bodies (0) or providers (1), as LoadTakersProviders reads them; the
    // choice writes this field and pickerCnpj. -1: no selection.
    int picker = -1;
    const char* pickerCnpj = nullptr;
    // PickList: the choice offers only the kinds the declarant is authorised
    // to issue (and 99), while every stored kind still shows by its name.
    bool authorisedKinds = false;
    const char* extraChars = nullptr;  // Digits: other characters allowed ("/")
    int maxLength = -1;                // characters typed; -1: the column's length
};

// One entry frame of the monthly declaration: a grid over one table, filtered
// by the open bookkeeping (the five key columns) and the row kind, with its
// columns, totals line and warning labels. Register grids (the partners, the
// accounts...) use the same shape with code 0 and no kind.
struct EntryFrameDef {
    int code = 0;            // first TRegPasta code showing the frame; 0 for register grids
    const char* name = "";   // frame class (TfrDclMensServPrest) or register grid (dbgQuadSoc)
    const char* table = "";  // ServPrest
    const char* kindField = nullptr;  // svpTipoReg
    const char* kindValue = nullptr;  // "P"
    std::vector<EntryColumn> columns;
    // Rows holding this value are left out of the totals (cancelled documents).
    const char* skipField = nullptr;
    const char* skipValue = nullptr;
    bool canInsert = true;  // false where the rows come from another screen
    std::vector<const char*> warning = {};

    // Columns with a field of their own, by index; -1 when none has the name.
    int columnOf(const QString& field) const;
};

// Every entry frame defined so far, one per frame class.
const std::vector<EntryFrameDef>& EntryFrames();

// The frame an entry tab (TRegPasta code) holds; nullptr when the tab is not
// defined as a grid (yet).
const EntryFrameDef* EntryFrameByCode(int code);
// By frame class name (TfrDclMensServPrest), or by a register grid's name.
const EntryFrameDef* EntryFrameByName(const QString& name);
// A tab code ("1") or a frame name, as the command line takes it.
const EntryFrameDef* EntryFrameFor(const QString& codeOrName);

// The register grids of the declarant form (partners, accounts, authorised
// documents, takers and providers), by grid name ("dbgQuadSoc").
const EntryFrameDef* RegisterGrid(const QString& name);

// The register grid over a table ("QuadSoc" gives dbgQuadSoc); nullptr when
// the register has no grid for it.
const EntryFrameDef* RegisterGridOfTable(const QString& table);

// Refuses (Rejection) a text given for the column elsewhere than in its grid
// (a file typed as in the window) when it starts with a sign the grid's
// editor keeps out: amounts, rates, numbers and dates are typed without "-"
// or "+", so "-5" is neither read as 5 nor kept as -5. Every other character
// (the punctuation of a CNPJ) is the field's entry rule's to judge.
void CheckEntrySign(const EntryColumn& column, const QString& text);

// The rows a frame shows: the bookkeeping's key columns and the row kind.
std::vector<std::pair<QString, QVariant>> EntryFilter(const EntryFrameDef& def,
                                                      const BookkeepingKey& key);
// Sets the dataset's filter to EntryFilter (the dataset is opened by the caller).
void FilterEntryDataset(Dataset& ds, const EntryFrameDef& def, const BookkeepingKey& key);

// Whether the column is read-only in a bookkeeping of the given type.
bool EntryColumnReadOnly(const EntryColumn& column, int tipoEsc);

// The value a column shows for a row (its field, or the computed value).
QVariant EntryValue(const EntryColumn& column, const Dataset& ds, int row);

// The totals line: for each column with a total, its index and the sum of
// the rows that count (not those holding skipValue in skipField).
std::vector<std::pair<int, double>> EntryTotals(const EntryFrameDef& def, const Dataset& ds);

// The codes and texts of a pick list. Lists of LstSel come from the cache;
// a few lists belong to the program itself: "SIMNAO" (S/N shown Sim/Não),
// "UF" (the 27 states and EX for abroad, shown "EXTERIOR"), "REDBC" (none or
// 40 %), "ALIQST" (the rates of retention by substitution) and "TIPOSERV"
// (the service types of publicity, or of health plans for type 17).
void EntryPickList(const ListCache& lists, const QString& id, int tipoEsc, QStringList* codes,
                   QStringList* texts);

}  // namespace vardo
