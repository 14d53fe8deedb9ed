#include "store/Connection.h"

Connection::~Connection() = default;
