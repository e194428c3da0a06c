#include "data/RowStream.h"

namespace data {

RowStream::~RowStream() = default;

} // namespace data
