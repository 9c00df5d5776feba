#pragma once
// The button members of one owner kind: the button fields as the request carries them, and the
// owner's id in the row's own owner column.
#include <cstdint>
#include <utility>

#include "app/models/myBotModel/button_fields.hpp"
#include "app/services/app/admin/myBotService/rows.hpp"

namespace admin::myBotService {

template <class Row>
class ButtonRows : public Rows<Row> {
  public:
    constexpr ButtonRows(const zv::db::Table<Row>& (*table)(), int64_t Row::*owner, RowTexts texts)
        : Rows<Row>(table, texts), owner_(owner) {}

    // Add records leave Status 0, so the column default applies.
    zv::Result<Row> Add(const myBotModel::ButtonFields& fields, int64_t ownerId) const {
        Row row;
        Set(row, fields, ownerId);
        return Rows<Row>::Add(std::move(row));
    }

    // Every button field and the owner are written; a column the request lacks keeps its value.
    zv::Result<Row> Update(int64_t id, const myBotModel::ButtonFields& fields,
                           int64_t ownerId) const {
        return Rows<Row>::Update(id, [&](Row& row) { Set(row, fields, ownerId); });
    }

  private:
    void Set(Row& row, const myBotModel::ButtonFields& fields, int64_t ownerId) const {
        static_cast<myBotModel::ButtonFields&>(row) = fields;
        row.*owner_ = ownerId;
    }

    int64_t Row::*owner_;
};

}  // namespace admin::myBotService
