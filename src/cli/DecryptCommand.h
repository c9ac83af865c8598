#pragma once

#include "cli/Arguments.h"
#include "cli/AttachmentPlan.h"
#include "cli/Pipeline.h"
#include "crypto/blowfish.h"
#include "crypto/container.h"

namespace zelmarin::cli {

// Reads armored text or an encrypted file, checks and unpacks it: the text to standard
// output, the attachments into the output folder. Throws CliError; returns the exit status.
int runDecrypt(const DecryptOptions& options);

// Deciphers the enciphered message that the source gives piece by piece (on every core) and
// unpacks it into the spool as it comes. A piece marked restart voids what came before it.
UnpackResult decipherAndUnpack(const PiecePipeline::Source& source, TBlowfish& cipher, AttachmentSpool& spool);
// The same for an enciphered message already in memory (a repaired one, for instance).
UnpackResult decryptBytes(std::span<const std::uint8_t> enciphered, TBlowfish& cipher, AttachmentSpool& spool);

} // namespace zelmarin::cli
