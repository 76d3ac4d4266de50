#pragma once
#include "feed/FeedFramer.h"

#include <QByteArray>

// The reader's framer: lines as QByteArray.
using CFeedFramer = CBasicFeedFramer<QByteArray>;
