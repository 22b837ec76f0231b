#include "platform/ByteCodec.h"
