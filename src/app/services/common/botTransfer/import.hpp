#pragma once
// Importing a bot document: the whole document is checked first, then compared with the
// stored content by key (a greeting by its text, a command or custom API by its command), and
// the plan is applied in one transaction. Rows the document lacks are kept unless asked.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/result.hpp"
#include "platform/db/database.hpp"
#include "platform/json/fields.hpp"

namespace botTransfer {

// What the import does with one row. action: add, change, same (left as it is), keep (stored,
// not in the document, left) or delete.
struct PlanItem {
    std::string Kind;  // default_message, command or custom_api
    std::string Key;
    std::string Action;
    bool NeedsSecret = false;  // a withheld secret the stored row cannot give: added disabled
};
const zv::json::Fields<PlanItem>& JsonOf(const PlanItem&);

struct ImportPlan {
    bool DryRun = false;
    bool Applied = false;
    int64_t Added = 0;
    int64_t Changed = 0;
    int64_t Same = 0;
    int64_t Kept = 0;
    int64_t Deleted = 0;
    int64_t NeedSecret = 0;
    std::vector<PlanItem> Items;
};
const zv::json::Fields<ImportPlan>& JsonOf(const ImportPlan&);

struct ImportOptions {
    bool dryRun = false;
    bool deleteMissing = false;
};

// Why an import gave no plan: the document was refused, or the database failed.
enum class ImportFailure { None, Refused, Failed };

zv::Result<ImportPlan> ImportDocument(zv::db::Database& db, const std::string& text,
                                      const ImportOptions& options, ImportFailure* why = nullptr);

}  // namespace botTransfer
