// Whether a file chosen as an avatar is a picture: JPEG, PNG or GIF by its first bytes, and one
// the browser can decode. The server stays the authority; this tells the administrator at once,
// beside the field, instead of saving an avatar that never shows.
const SIGNATURES = [
  [0xff, 0xd8, 0xff],
  [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a],
  [0x47, 0x49, 0x46, 0x38],
];
export const NOT_A_PICTURE = '所选文件不是图片，请选择 JPEG、PNG 或 GIF 图片。';
export const BROKEN_PICTURE = '所选图片无法打开，文件可能已损坏，请换一张。';

// '' for a usable picture, else the message to show.
export async function pictureProblem(file) {
  const head = new Uint8Array(await file.slice(0, 8).arrayBuffer());
  if (!SIGNATURES.some((bytes) => bytes.every((b, i) => head[i] === b))) return NOT_A_PICTURE;
  try {
    const bitmap = await createImageBitmap(file);
    bitmap.close();
  } catch {
    return BROKEN_PICTURE;
  }
  return '';
}
