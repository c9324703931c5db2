// The protection record's password check. New records hold a salted,
// slow PBKDF2-SHA-256 digest from WebCrypto, so the file never reveals the
// password nor lets it be guessed quickly; records holding the older bare
// 32-bit FNV-1a value are still opened. The password itself is never kept.

/** 32-bit FNV-1a over the UTF-16 code units, in lower-case hex without leading zeros. */
export function hashPwd(password: string): string {
  let h = 0x811c9dc5;
  for (let i = 0; i < password.length; i++) {
    h ^= password.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h.toString(16);
}

const SCHEME = 'pbkdf2-sha256';
const ITERATIONS = 120000;
const LEGACY = /^[0-9a-f]{1,8}$/;

const hex = (bytes: Uint8Array) => [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');
const unhex = (text: string): Uint8Array<ArrayBuffer> => new Uint8Array((text.match(/../g) ?? []).map((b) => parseInt(b, 16)));

function subtle(): SubtleCrypto | null {
  const c = (globalThis as { crypto?: Crypto }).crypto;
  return c?.subtle && typeof c.getRandomValues === 'function' ? c.subtle : null;
}

/** Whether salted records can be made here. */
export const canMakeProtectHash = () => subtle() !== null;

async function derive(password: string, salt: Uint8Array<ArrayBuffer>, iterations: number): Promise<Uint8Array> {
  const s = subtle();
  if (!s) throw new Error('WebCrypto is not available');
  const key = await s.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveBits']);
  const bits = await s.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, key, 256);
  return new Uint8Array(bits);
}

/** A new record value for a password: scheme, iterations, salt and digest. */
export async function makeProtectHash(password: string): Promise<string> {
  const salt = new Uint8Array(16);
  globalThis.crypto.getRandomValues(salt);
  const dk = await derive(password, salt, ITERATIONS);
  return `${SCHEME}$${ITERATIONS}$${hex(salt)}$${hex(dk)}`;
}

const sameBytes = (a: Uint8Array, b: Uint8Array) => {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i++) diff |= a[i] ^ b[i];
  return diff === 0;
};

/** Whether a typed password opens a stored record value. */
export async function checkProtectHash(password: string, stored: string): Promise<boolean> {
  if (!password) return false;
  if (LEGACY.test(stored)) return hashPwd(password) === stored;
  const [scheme, iter, salt, digest] = stored.split('$');
  const iterations = Number(iter);
  if (scheme !== SCHEME || !Number.isInteger(iterations) || iterations < 1 || iterations > 10_000_000 || !salt || !digest) return false;
  try {
    return sameBytes(await derive(password, unhex(salt), iterations), unhex(digest));
  } catch {
    return false;
  }
}
