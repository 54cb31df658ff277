#pragma once

#include "model/Declaration.h"

#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vardo {

class Database;
class Dataset;
class DatasetRules;
class Interaction;
class ListCache;
class Session;

// The kind of a field: what its editor lets the keyboard type, its mask, and
// whether it is chosen from a list. The grid and the form build their editors
// from EditorTraits of the kind, so a field types the same wherever it shows.
enum class EditorKind {
    Text,      // free text, up to the column's length, without quotes
    Code,      // any character but line breaks (account codes, registry numbers)
    Digits,    // digits only (numbers, registrations, CNPJ/CPF)
    Date,      // dd/mm/yyyy
    Money,     // amounts and rates: digits and the decimal comma
    Credit,    // an amount typed with its minus sign (a credit carried over)
    PickList,  // chosen from a list (list id), nothing typed
    RateList,  // a rate chosen from a list (list id) or typed
    Cep,       // a postal code, typed into its mask 00000-000
    Phone,     // a telephone: digits, blanks, brackets and the hyphen
    Letters,   // letters only, shown in capitals (a state's abbreviation)
    Flag,      // a check box: "V" ticked, "F" not
    // A radio button of the options that follow one another in a group:
    // ticked, its field holds "V" and the other options' fields "F"; an
    // option without a field stands for none of them.
    Option,
};

// One field of a frame: a column of a grid or an edit of a form.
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
    // Form: the object name of the edit (dbedNome); a grid names its columns
    // by field.
    const char* objectName = nullptr;
    // Form: a saved row's value can no longer change (a declarant's
    // registration number); only a new row takes it.
    bool fixedOnceSaved = false;
    // Form: no longer offered; a stored value is kept as it is.
    bool hidden = false;
    // A pick list's code shown when stored but not offered for choosing.
    const char* notOffered = nullptr;
    // Form: a value chosen or typed here stores the row at once (what other
    // tabs show follows it).
    bool postsAtOnce = false;
    // Form: whether the field takes input, given its row (an authorisation
    // number only with its bookkeeping type); none: always.
    bool (*enabled)(const Dataset& row) = nullptr;
    // Form: whether the field shows at all, given its row (the deductions of
    // the kind chosen); none: always.
    bool (*visible)(const Dataset& row) = nullptr;
    // Form: the field's group begins a new column of groups, at the right.
    bool startsColumn = false;
    // Grid: whether the cell is read-only in this row (a unit of an earlier
    // month keeps its values); none: as the column.
    bool (*lockedIn)(const Dataset& rows, int row, const BookkeepingKey& key) = nullptr;
    // Form: a pick list computed for what is open (the competences whose
    // documents may be corrected) instead of a stored list: codes and texts.
    // Throws DbError.
    void (*choices)(Database& db, const BookkeepingKey& key, QStringList* codes,
                    QStringList* texts) = nullptr;
    // Grid: the page of the frame's page bar this column stands on (the
    // figures of one counter of a machine); 0: on every page.
    int page = 0;
};

// What the editor of a field lets through, from its kind.
struct EditorTraits {
    QString allowed;  // one allowed character, as a bracket expression ("[0-9]"); empty: a mask
    bool upperCase = false;
    QString mask;         // input mask ("00000-000"), empty for none
    QString placeholder;  // shown while the field is empty
    int maxLength = 0;    // characters typed; 0: no limit
    bool takesSign = true;
    bool list = false;       // chosen from a pick list
    bool flag = false;       // a check box or an option: "V" or "F"
    bool listTyped = false;  // the list's value may be typed too (a rate)
    QString computeFormat;   // FormatFloat pattern of a computed value, empty: as it is
};
// `columnLength`: how many characters the table's column holds (0 for others).
EditorTraits TraitsOf(const EntryColumn& column, int columnLength);

// Characters of the editors: free texts refuse quotes and ordinal signs,
// which travel inside SQL and files; amounts take digits, the decimal comma
// and thousands dots, never a sign.
QString FreeTextChars();
QString DigitChars(const QString& extra = {});
QString AmountChars();
QString AnyChars();
QString LetterChars();

// The shapes a frame takes.
enum class FrameKind {
    Grid,          // the rows of a table, one per line
    Form,          // one record, its fields laid out in groups
    MasterDetail,  // a grid whose current row chooses the rows of a second frame
};

// Which key the rows of a frame share with what is open: the bookkeeping's
// five columns (entry frames), the declarant's registration number (register
// frames), or every sub-declaration of the bookkeeping's type (the works of a
// construction declaration), or the declaration itself (its DclMensal row),
// or an annual declaration (its base year in key.compet, its sequence in
// key.seq).
enum class FrameKey { Bookkeeping, Declarant, BookkeepingType, Declaration, Annual };

// A frame may show a span of one key column instead of its one value (twelve
// competences up to the open one): from and to are computed from the key.
struct FrameRange {
    const char* field = nullptr;  // dcmCompet
    int (*from)(const BookkeepingKey&) = nullptr;
    int (*to)(const BookkeepingKey&) = nullptr;
};

// A text a frame shows beside its rows (a row count, the UFM of the month),
// computed from what is stored and the rows shown; refreshed with the totals.
struct FrameLabel {
    const char* name = "";  // object name of the label
    QString (*text)(Database& db, const BookkeepingKey& key, const Dataset& rows) = nullptr;
    // Form: the field the label follows; none: below every field.
    const char* after = nullptr;
};

// A master/detail frame's link: the detail's rows hold the master's current
// row's value of `master` in their column `detail`.
struct FrameLink {
    const char* master = "";
    const char* detail = "";
};

// The context a rules class is made in.
struct RulesContext {
    Interaction& ui;
    BookkeepingKey key;  // for register tables only key.inscMun counts (0: a new declarant)
};

// The question before a row of an entry frame is deleted, whoever deletes it
// (the grid's button, a frame's own "Excluir").
extern const char* const kConfirmaExclusao;

// What a frame's action and its entering work with: what is open, whether
// it may be changed, and the frame's rows (the pending edit handed to them).
struct FrameContext {
    Session& session;
    Interaction& ui;
    BookkeepingKey key;
    bool editable = false;
    Dataset& rows;
    // The rows chosen in the frame's grid (several where the definition
    // allows it), in order; the current row when none is.
    std::vector<int> selected = {};
    // Asks the person for a file to read (the window's file chooser); none
    // or an empty answer: nothing chosen.
    std::function<std::optional<QString>()> chooseFile = {};
    // The same for a folder (the window's folder chooser).
    std::function<std::optional<QString>()> chooseFolder = {};
};

// What an action did: stored rows (the frame reads them again), and whether a
// new notice from the authority came with a server's answer (the window shows
// the notice board).
struct FrameOutcome {
    bool stored = false;
    bool notice = false;
    bool closed = false;  // the frame's last row went: the declaration view closes
};

// A form definition an action shows in a dialog of its own (a machine's
// register, the inclusion of an account): over a new row of the form's
// table, or over the row the frame's current row names through the frame's
// links. Its accept button stores the row through the form's rules and
// closes; a refusal keeps it open. Cancel drops a new row, and asks about
// the changes to a stored one where the form says so (askToPost).
struct FrameDialog {
    const char* form = nullptr;   // the form's definition, by EntryFrameByName
    const char* objectName = "";  // TfmCadMaq
    const char* title = "";
    const char* accept = "&Gravar";
    const char* acceptName = "bbGravar";
    // Over the current row (a new one when the frame has none); else new.
    bool currentRow = false;
};

// A button of a frame ("Gravar Valores"), enabled while the frame may be
// changed. A refusal thrown by `run` is told, and a ColumnRejection puts the
// keyboard in its field.
struct FrameAction {
    const char* caption = "";  // empty: no button
    const char* objectName = "";
    FrameOutcome (*run)(const FrameContext&) = nullptr;
    // Also run by a double click (or Enter) on a row of the frame's grid.
    bool onRowActivated = false;
    // Whether the action applies to what is open (no new work in a
    // complementary declaration); none: whenever the frame may be changed.
    bool (*applies)(const BookkeepingKey& key) = nullptr;
    // Shows a form in a dialog instead of `run`; stored rows are read again.
    FrameDialog dialog = {};
};

// Makes a frame's rules and attaches them to its dataset (setRules and the
// field handlers; the frame's filter is already set).
using FrameRulesFactory = std::unique_ptr<DatasetRules> (*)(Dataset& ds, const RulesContext& ctx);

// One frame: an entry tab of the monthly declaration or a page of the
// register. Its kind, the table and the rows it shows, its fields, totals,
// labels and warning lines, and the rules its rows pass through. Everything a
// screen needs is said here; the generic grid and form draw it.
struct EntryFrameDef {
    FrameKind kind = FrameKind::Grid;
    int code = 0;            // first TRegPasta code showing the frame; 0 for register frames
    const char* name = "";   // frame class (TfrDclMensServPrest) or register grid (dbgQuadSoc)
    const char* table = "";  // ServPrest
    FrameKey key = FrameKey::Bookkeeping;
    const char* kindField = nullptr;  // svpTipoReg
    const char* kindValue = nullptr;  // "P"
    // Without rules a frame only shows its rows: nothing unchecked is stored.
    FrameRulesFactory rules = nullptr;
    FrameRange range = {};
    std::vector<EntryColumn> columns = {};
    // Rows holding this value are left out of the totals (cancelled documents).
    const char* skipField = nullptr;
    const char* skipValue = nullptr;
    bool canInsert = true;  // false where the rows come from another screen
    std::vector<const char*> warning = {};
    std::vector<FrameLabel> labels = {};
    // MasterDetail: the frame below (as EntryFrameByName finds it) and how
    // its rows follow the current row.
    const EntryFrameDef* (*detail)() = nullptr;
    std::vector<FrameLink> links = {};
    std::vector<FrameAction> actions = {};
    // Runs once when the frame is first shown, before a person works in it:
    // brings its stored rows up to date (and may tell why it cannot); gives
    // the index of an action to run at once, or -1.
    int (*enter)(const FrameContext&) = nullptr;
    // Form: a pending edit is posted only after this question when the frame
    // is left; No puts the stored values back. None: posted as it stands.
    const char* askToPost = nullptr;
    // What the current row needs before the tab may be left (not when
    // another master row is chosen); refuses (Rejection, ColumnRejection).
    void (*leaving)(const Dataset& rows) = nullptr;
    // MasterDetail: the master's current row is the bookkeeping the other
    // tabs show (the selected construction work): its sub-declaration.
    bool selectsBookkeeping = false;
    // MasterDetail: whether the master's current row takes changes below
    // (a closed work of an open declaration only shows its data); none:
    // the detail follows the master. Throws DbError.
    bool (*detailEditable)(const Dataset& master) = nullptr;
    // Frames drawn above this one's rows, each over its own rows with its
    // own rules (what a person puts together before an action of this frame
    // stores it). They are posted before an action runs and read again
    // after it, and follow what is stored.
    std::vector<const EntryFrameDef* (*)()> sections = {};
    // A section shows only for what is open; none: always.
    bool (*shownFor)(const BookkeepingKey& key) = nullptr;
    // Grid: several rows may be chosen at once for an action.
    bool multiSelect = false;
    // A frame whose rows only its action stores (a compensation) takes a
    // file's row as what a person puts together on it: the row typed, not
    // posted, is handed here, which stores what it asks for. Throws
    // Rejection, DbError.
    void (*fromFile)(Database& db, Interaction& ui, const BookkeepingKey& key,
                     const Dataset& row) = nullptr;
    // More of the rows than the key gives (the twelve competences of the
    // year, every sequence; the other declarations of the competence): an
    // SQL condition built from the key, integer literals only.
    QString (*condition)(const BookkeepingKey&) = nullptr;
    // Of the rows shown only the open declaration's own row takes changes,
    // and there is at most one: the grid draws the others locked, the rules
    // refuse a second new row without a word, and a file's row 1 changes the
    // own row, as a form's record.
    bool ownRowOnly = false;
    // A detail frame shows only while its master's current row and its own
    // rows say so (the units committed for the land, under a development);
    // none: always.
    bool (*shownWith)(const Dataset& master, const Dataset& rows) = nullptr;
    // Grid: a bar of this many pages chooses the columns shown (those of
    // its page and those of every page); a detail frame's pages are
    // captioned from its master's current row, an empty caption hiding the
    // page. With no page shown the grid hides.
    int pages = 0;
    QString (*pageCaption)(const Dataset& master, int page) = nullptr;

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

// The frames of the declarant form: the forms of its own data, its
// bookkeeping types and its responsible person (tsDados, tsTipos, tsResp)
// and the grids of partners, accounts,
// authorised documents, takers and providers ("dbgQuadSoc"), by name.
const EntryFrameDef* RegisterFrame(const QString& name);

// The register frame over a table ("QuadSoc" gives dbgQuadSoc); nullptr when
// the register has none for it.
const EntryFrameDef* RegisterFrameOfTable(const QString& table);

// Refuses (Rejection) a text given for the column elsewhere than in its grid
// (a file typed as in the window) when it starts with a sign the grid's
// editor keeps out: amounts, rates, numbers and dates are typed without "-"
// or "+", so "-5" is neither read as 5 nor kept as -5. Every other character
// (the punctuation of a CNPJ) is the field's entry rule's to judge.
void CheckEntrySign(const EntryColumn& column, const QString& text);

// The rows a frame shows: the columns its rows share with the open key (all
// but a ranged one) and the row kind. New rows take these values.
std::vector<std::pair<QString, QVariant>> EntryFilter(const EntryFrameDef& def,
                                                      const BookkeepingKey& key);
// The SQL condition of the frame's range ("dcmCompet between 202301 and
// 202312") and of its own condition, empty without either.
QString EntryRangeCondition(const EntryFrameDef& def, const BookkeepingKey& key);
// Sets the dataset's filter and range (the dataset is opened by the caller).
void FilterEntryDataset(Dataset& ds, const EntryFrameDef& def, const BookkeepingKey& key);
// A detail frame's rows: its own filter and those of the master's current
// row (none without one).
void FilterDetailDataset(Dataset& detail, const EntryFrameDef& detailDef,
                         const EntryFrameDef& master, const Dataset& masterRows,
                         const BookkeepingKey& key);

// The open declaration's own row among a frame's rows (same competence and
// sequence), or -1.
int OwnRow(const Dataset& ds, const BookkeepingKey& key);

// Whether the column is read-only in a bookkeeping of the given type.
bool EntryColumnReadOnly(const EntryColumn& column, int tipoEsc);

// The value a column shows for a row (its field, or the computed value).
QVariant EntryValue(const EntryColumn& column, const Dataset& ds, int row);

// The totals line: for each column with a total, its index and the sum of
// the rows that count (not those holding skipValue in skipField).
std::vector<std::pair<int, double>> EntryTotals(const EntryFrameDef& def, const Dataset& ds);

// The codes and texts of a pick list. Lists of LstSel come from the cache;
// a few lists belong to the program itself: "SIMNAO" (S/N shown Sim/Não),
// "UF" (the 27 states and EX for abroad, shown "EXTERIOR"), "SIGLASUF" (the
// 27 states only), "CARIMVOCUP" (the occupied premises: own, rented, lent), "VF" (V/F shown
// Sim/Não), "MOTDESENQ" (the reasons of a micro-enterprise's disqualification), "REDBC" (none or 40
// %), "ALIQST" (the rates of retention by substitution) and "TIPOSERV" (the service types of
// publicity, or of health plans for type 17).
void EntryPickList(const ListCache& lists, const QString& id, int tipoEsc, QStringList* codes,
                   QStringList* texts);

}  // namespace vardo
