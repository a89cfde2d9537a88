-- Short global names every state has: the directory separator and the
-- Base64 pair of the str table.
_SEP = package.config:sub(1, 1)

base64 = {
  encode = str.base64_encode,
  decode = str.base64_decode,
}
