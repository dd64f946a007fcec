// Types of barsmith/http.
/// <reference types="node" />
import type { IncomingMessage, ServerResponse } from 'node:http';

/** Limits of a handler; each bounds what one request may cost. */
export interface HandlerLimits {
  /** Largest `text`, in bytes of UTF-8 (default 8192). */
  maxDataLength?: number;
  /** Largest `scale` (default 20). */
  maxScale?: number;
  /** Largest image, width x height in pixels; for SVG and EPS the size they declare (default 4000000). */
  maxPixels?: number;
  /** Largest POST body, in bytes (default 65536). */
  maxBodyBytes?: number;
  /** Seconds a GET answer may be cached (default 86400). */
  maxAge?: number;
  /** Heavy renders at once (default: one per core within the thread pool, less one). */
  maxInFlight?: number;
  /** Heavy requests waiting for a render; more are answered 503 with Retry-After (default 64). */
  maxQueue?: number;
  /** Milliseconds a request body may take to arrive; then 408 (default 20000; 0 for none). */
  bodyTimeout?: number;
  /** Origins whose pages may read the answers: false (default), '*' or a list such as ['https://shop.example']. */
  cors?: false | '*' | string | readonly string[];
}

/** A node:http request listener that is also Express/Connect middleware. */
export type BarcodeHandler = (req: IncomingMessage, res: ServerResponse, next?: (err?: unknown) => void) => void;

/** Makes a handler that answers GET/HEAD (query parameters) and POST (JSON or form body) with a symbol. */
export function createHandler(limits?: HandlerLimits): BarcodeHandler;

/** The default limits. */
export const defaults: Readonly<Required<HandlerLimits>>;

/** The formats served: "svg", "png", "eps". */
export const FORMATS: readonly string[];
