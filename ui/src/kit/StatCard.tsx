// A figure with its title, icon and trend, as the list pages and the dashboard show them.
// Calls no command.
// Widget only: the figures are worked out by each page.
import type { ReactNode } from 'react';
import { Card } from './Card';

export type Trend = 'up' | 'down' | 'neutral';

const TREND_COLOURS: Record<Trend, string> = {
  up: 'text-success',
  down: 'text-danger',
  neutral: 'text-text-muted',
};

export interface StatCardProps {
  title: ReactNode;
  value: ReactNode;
  change?: ReactNode;
  trend?: Trend;
  icon?: ReactNode;
}

export function StatCard({ title, value, change, trend = 'neutral', icon }: StatCardProps) {
  return (
    <Card>
      <div className="flex items-center justify-between gap-2">
        <span className="text-sm text-text-secondary">{title}</span>
        {icon && <span className="text-accent-primary">{icon}</span>}
      </div>
      <div className="mt-2 text-2xl font-bold text-text-primary">{value}</div>
      {change !== undefined && change !== null && (
        <div className={`mt-1 text-xs ${TREND_COLOURS[trend]}`}>{change}</div>
      )}
    </Card>
  );
}
